// MiniMenuStyle: how the open right-click menu is drawn -- the simple style
// (a plain frame in fixed colours) and the full style that client scripts
// configure (body and hover colours, five sprite slots for the frame, text
// colours, a font).
//
// The menu owns both styles; each style holds its font and frame sprites
// once fetched (shared references from the host's caches) and draws through
// the 2-D renderer and the font's text drawing. Header height everywhere:
// 37 without a font, else the font's ascent + 6; rows are the font's ascent
// + descent high. Drawing and the menu's hit test agree: rows start
// RowsInset below the header (the full style's at the top of its body, the
// simple style's inside its outline), the list's last entry in the top row.
// Main thread (frame recording) only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/menu/MiniMenuEntry.h"
#include "interface/menu/MiniMenuHost.h"

namespace hlx {

class MiniMenu;
class Renderer2D;

struct MenuRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

class MiniMenuStyle {
 public:
  static constexpr int32_t kHeaderWithoutFont = 37;
  static constexpr int32_t kAscentWithoutFont = 31;

  // rowsInset: how far below the header the first row begins; frameExtra:
  // how much taller than its header and rows a menu of the style is.
  MiniMenuStyle(MiniMenuHost& host, int32_t rowsInset, int32_t frameExtra)
      : host_(host), rowsInset_(rowsInset), frameExtra_(frameExtra) {}
  virtual ~MiniMenuStyle() = default;

  virtual void DrawFlat(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect,
                        const std::vector<SharedRef<MiniMenuEntry>>& list, bool titleOnly) = 0;
  virtual void DrawMenu(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect,
                        const std::vector<SharedRef<MiniMenuEntry>>& list, bool grouped, const MenuRect& subRect,
                        const SharedRef<MiniMenuGroup>& openGroup,
                        const std::vector<SharedRef<MiniMenuGroup>>& groupOrder) = 0;
  virtual void SetMetrics();

  // The font, loaded on first use (the client's default font when the id is -1).
  text::Font* GetFont();
  int32_t HeaderHeight();
  int32_t Ascent();
  int32_t RowHeight() { GetFont(); return rowHeight_; }
  int32_t BandAbove() const { return bandAbove_; }
  int32_t BandBelow() const { return bandBelow_; }
  // The style's row layout, as it was made (the drawing and the menu's
  // hit test both read it).
  int32_t RowsInset() const { return rowsInset_; }
  int32_t FrameExtra() const { return frameExtra_; }

  int32_t fontId = -1;

 protected:
  // One entry row at row top t: the label, its icons and marker.
  void DrawEntryRow(MiniMenu& menu, Renderer2D& renderer, const MiniMenuEntry& entry, int32_t x, int32_t w,
                    int32_t t, uint32_t colour, uint32_t hoverColour, float px, float py);
  void DrawText(Renderer2D& renderer, const std::string& text, int32_t x, int32_t y, uint32_t colour);

  MiniMenuHost& host_;
  const int32_t rowsInset_;
  const int32_t frameExtra_;
  text::Font* font_ = nullptr;
  int32_t rowHeight_ = 0;
  int32_t bandAbove_ = 3;
  int32_t bandBelow_ = 13;
  int32_t value1_ = 31;
  int32_t value2_ = 22;
};

class SimpleMiniMenuStyle final : public MiniMenuStyle {
 public:
  static constexpr uint32_t kFrameColour = 0x5D5447FF;
  static constexpr uint32_t kTitleBarColour = 0x000000FF;
  static constexpr uint32_t kTextColour = 0xFFFFFFFF;
  static constexpr uint32_t kHoverTextColour = 0xFFFF00FF;
  // The outline's top edge lies 2 below the header: the rows begin under
  // it. The menu is taller by that, by the label's one unit below its row's
  // top, and by the outline's bottom edge and the frame's last line, so
  // that no row is drawn over the frame.
  static constexpr int32_t kRowsInset = 3;
  static constexpr int32_t kFrameExtra = kRowsInset + 1 + 2;

  explicit SimpleMiniMenuStyle(MiniMenuHost& host) : MiniMenuStyle(host, kRowsInset, kFrameExtra) {}
  void DrawFlat(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect,
                const std::vector<SharedRef<MiniMenuEntry>>& list, bool titleOnly) override;
  void DrawMenu(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect,
                const std::vector<SharedRef<MiniMenuEntry>>& list, bool grouped, const MenuRect& subRect,
                const SharedRef<MiniMenuGroup>& openGroup,
                const std::vector<SharedRef<MiniMenuGroup>>& groupOrder) override {
    DrawFlat(menu, renderer, rect, list, false);
  }
};

class FullMiniMenuStyle final : public MiniMenuStyle {
 public:
  struct SpriteSlot {
    int32_t group = -1;
    int32_t width = 0, height = 0;
    SharedRef<MenuSprite> sprite;
  };
  enum Slot : int32_t { kTitleEnds = 0, kTitleMiddle = 1, kSides = 2, kBottomEdge = 3, kBottomCorners = 4 };

  // Its sprites frame the body from outside: the rows start right under
  // the header and the menu is no taller than its header and rows.
  static constexpr int32_t kRowsInset = 0;
  static constexpr int32_t kFrameExtra = 0;

  explicit FullMiniMenuStyle(MiniMenuHost& host) : MiniMenuStyle(host, kRowsInset, kFrameExtra) {}
  // The twelve values of the style script operation, in its order.
  void Configure(const int32_t values[12]);

  void DrawFlat(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect,
                const std::vector<SharedRef<MiniMenuEntry>>& list, bool titleOnly) override;
  void DrawMenu(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect,
                const std::vector<SharedRef<MiniMenuEntry>>& list, bool grouped, const MenuRect& subRect,
                const SharedRef<MiniMenuGroup>& openGroup,
                const std::vector<SharedRef<MiniMenuGroup>>& groupOrder) override;

  uint32_t bodyColour = 0;
  uint32_t hoverColour = 0;
  SpriteSlot slots[5];
  int32_t textColour = 0;
  int32_t hoverTextColour = 0;

 private:
  bool FetchSlot(int32_t slot);
  void DrawFrame(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect);
  void DrawBorders(Renderer2D& renderer, const MenuRect& rect);
  void FillHoveredRow(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect, int32_t count, float px, float py);
};

}  // namespace hlx
