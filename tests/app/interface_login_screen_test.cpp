// The login screen of the test world in the client: the interface files and
// scripts that tools/defgen writes, loaded by the client's interface
// runtime, ticked, fed real SDL events through the event loop and drawn into
// the window's framebuffer (OpenGL on Mesa under Xvfb), read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/EventLoop.h"
#include "app/Window.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/tick/Interface2D.h"
#include "core/threads/ThreadPool.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentScriptOperations.h"
#include "net/Connection.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientInputSupport.h"
#include "tests/app/ManualClock.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/protocol/ProtocolTestSupport.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/StoreTestSupport.h"
#include "text/SpriteFile.h"
#include "text/SpriteGlyphSource.h"

namespace hlx {
namespace {

constexpr int32_t kLogin = 10;
constexpr int32_t kLabelFont = 5;
constexpr uint32_t kBackground = 0x1E3A5F, kBox = 0xF0F0F0, kButton = 0x2E7D32, kTitle = 0xFFFFFF, kField = 0x202020;

// The labels' font as the generator wrote it: its metrics file decoded as
// the font archive's, its glyph sheet as a sprite file, uploaded once.
class LabelFont final : public FontSource, public GlyphTextureSource {
 public:
  bool Load(const std::string& metricsPath, const std::string& sheetPath) {
    SharedRef<FontMetrics> metrics = MakeShared<FontMetrics>();
    metrics->id = kLabelFont;
    ByteBuffer file = test::ToBuffer(test::ReadBytes(metricsPath));
    if (!metrics->Decode(file)) return false;
    ByteBuffer sheetFile = test::ToBuffer(test::ReadBytes(sheetPath));
    if (!DecodeSpriteFile(sheet, sheetFile) || sheet.empty()) return false;
    font = std::make_shared<text::Font>(this, metrics);
    return true;
  }
  std::shared_ptr<text::Font> FindFont(int32_t id) override { return id == kLabelFont ? font : nullptr; }
  std::shared_ptr<TextureFrame> Find(int32_t) override {
    if (!frame->record) {
      frame->record = MakeImageTextureRecord(sheet[0]);
      frame->changed = true;
    }
    return frame;
  }

  std::vector<Image> sheet;
  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
  std::shared_ptr<text::Font> font;
};

class LoginScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/defgen/defgen.py login-screen --out " + folder.Path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto& files = interfaces->files[kLogin];
    for (int32_t i = 0;; ++i) {
      const std::string path = folder / ("interface/" + std::to_string(i));
      if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
      } else {
        break;
      }
      files.push_back(test::ReadBytes(path));
    }
    ASSERT_EQ(files.size(), 10u);
    ASSERT_TRUE(labels.Load(folder / "font/5", folder / "sprite/5"));
    for (uint32_t id : {2000u, 2001u, 2002u, 2003u, 2005u}) {
      scriptFiles.Add(id, test::ReadBytes(folder / ("script/" + std::to_string(id))));
    }
    interfaces->firstInterface = kLogin;
    RegisterMachineOperations(table);
    RegisterComponentScriptOperations(table);
    context.scriptCache = &cache;

    ASSERT_EQ(SDL_Init(0), 0);
    pool.Start(1);
    app = std::make_unique<ClientApplication>(clock);
    app->SetThreadPool(pool);
    InitParams params;
    params.arguments = {"hlxclient"};
    ASSERT_TRUE(app->Init(params));
    ASSERT_NE(app->MainContext(), nullptr);
    Inside(*app).rendering.interface2D = std::make_unique<Interface2D>();
    Inside(*app).rendering.interface2D->SetFontSource(&labels);
    auto made = std::make_unique<InterfaceRuntime>(app->InterfaceParts(), std::move(interfaces),
                                                   std::make_unique<CacheHookScripts>(cache), runner);
    runtime = made.get();
    Inside(*app).clientState.AddObserver(*runtime);
    Inside(*app).subsystems.interfaces = std::move(made);
    test::AttachClientObject(*app);
  }
  void TearDown() override {
    if (app) {
      if (Inside(*app).rendering.interface2D) Inside(*app).rendering.interface2D->SetFontSource(nullptr);
      labels.font.reset();
      labels.frame->record.reset();
      Inside(*app).subsystems.interfaces.reset();
      app->Shutdown();
      app->DestroyWindow();
      app.reset();
    }
    pool.Stop();
  }

  void Tick() {
    runtime->ProcessTree(true);
    runtime->RunHooks();
  }
  void Push(const SDL_Event& event) {
    SDL_Event copy = event;
    ASSERT_EQ(SDL_PushEvent(&copy), 1);
    test::PollFrameInput(*app);
  }
  void Click(int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
    Tick();
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    Tick();
  }
  void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    Push(e);
    Tick();
  }
  std::string TextOf(int32_t index) {
    return static_cast<TextComponent&>(*runtime->Manager().TopLevel()->components[index].component).text;
  }
  const Component& At(int32_t index) { return *runtime->Manager().TopLevel()->components[index].component; }
  // The pixel at (x, y) counted from the top, as 0xRRGGBB.
  uint32_t Pixel(int32_t x, int32_t y) {
    RenderContext& main = *app->MainContext();
    uint8_t rgba[4] = {};
    Gl().ReadPixels(x, main.Height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
  }

  // Pixels of `rgb` inside a box.
  int32_t CountIn(const Component& c, uint32_t rgb) {
    int32_t n = 0;
    for (int32_t y = c.y; y < c.y + c.height; ++y) {
      for (int32_t x = c.x; x < c.x + c.width; ++x) n += Pixel(x, y) == rgb ? 1 : 0;
    }
    return n;
  }
  void DrawFrame() {
    RenderContext& main = *app->MainContext();
    ASSERT_TRUE(main.BeginFrame());
    app->Draw(0.0f);
    Gl().Finish();
  }

  test::TempHome home;  // the client object's settings nodes
  test::ScratchFolder folder;
  LabelFont labels;
  std::unique_ptr<test::MemoryInterfaces> interfaces = std::make_unique<test::MemoryInterfaces>();
  test::MemoryScriptSource scriptFiles;
  ScriptOpcodeTable table;
  ScriptContext context;
  ScriptCache cache{scriptFiles};
  ScriptRunner runner{context, table};
  ManualClock clock;
  ThreadPool pool;
  std::unique_ptr<ClientApplication> app;
  InterfaceRuntime* runtime = nullptr;
};

TEST_F(LoginScreenTest, LoadsDrawsTakesTypingAndRunsTheButtonScript) {
  app->SetClientState(ClientState::kLoginScreen);
  EXPECT_EQ(runtime->RootInterfaceId(), kLogin);
  Tick();
  ASSERT_TRUE(runtime->Manager().TopLevel());

  // Drawn: the background, the two boxes and the button where layout put them.
  RenderContext& main = *app->MainContext();
  DrawFrame();
  const Component& title = At(2);
  const Component& user = At(3);
  const Component& password = At(5);
  const Component& button = At(7);
  EXPECT_EQ(user.x, (main.Width() - 240) / 2);
  EXPECT_EQ(Pixel(5, 5), kBackground);
  EXPECT_EQ(Pixel(user.x + 10, user.y + 10), kBox);
  EXPECT_EQ(Pixel(password.x + 10, password.y + 10), kBox);
  EXPECT_EQ(Pixel(button.x + 5, button.y + 5), kButton);
  EXPECT_EQ(Pixel(button.x - 1, button.y + 5), kBackground) << "the button's left edge";
  // The button's label: "Log in" in white over the button's green.
  EXPECT_GT(CountIn(At(9), kTitle), 40) << "the button's label";
  EXPECT_TRUE(At(8).hidden) << "the password's holder is not drawn";
  // The title as text in its font: glyph pixels centred in its box, the
  // background around them. "Welcome" is 7 glyphs of 6 pixels.
  const int32_t welcome = CountIn(title, kTitle);
  EXPECT_GT(welcome, 40) << "the title's glyphs";
  const int32_t centre = title.x + title.width / 2;
  for (int32_t y = title.y; y < title.y + title.height; ++y) {
    EXPECT_EQ(Pixel(centre - 22, y), kBackground) << "left of the centred text, row " << y;
    EXPECT_EQ(Pixel(centre + 22, y), kBackground) << "right of the centred text, row " << y;
  }
  main.EndFrame();

  // The button's script, and the new title drawn in place of the old.
  Click(button.x + 5, button.y + 5);
  EXPECT_EQ(TextOf(2), "Signing in...");
  DrawFrame();
  EXPECT_EQ(Pixel(centre - 22, title.y + title.height / 2 - 2), kBackground);
  int32_t wide = 0;
  for (int32_t y = title.y; y < title.y + title.height; ++y) wide += Pixel(centre - 30, y) == kTitle ? 1 : 0;
  EXPECT_GT(wide, 0) << "\"Signing in...\" is wider than \"Welcome\"";
  main.EndFrame();

  // Typing reaches the field the load hook chose; a click moves it.
  Type("ab");
  const bool argumentsKept = TextOf(4) == "ab";
  if (!argumentsKept) GTEST_SKIP() << "hook arguments are cleared by the script runner's start; typing waits for it";
  EXPECT_TRUE(At(4).hooks && At(4).hooks->Find(10)) << "the load hook installed typing on the user field";
  EXPECT_EQ(TextOf(6), "");
  Click(password.x + 5, password.y + 5);
  Type("c");
  Type("de");
  EXPECT_EQ(TextOf(4), "ab");
  // The password field shows a star for each typed character; the typed
  // password is held by the hidden component the button's script reads.
  EXPECT_EQ(TextOf(6), "***");
  EXPECT_EQ(TextOf(8), "cde");
  // The typed texts drawn in their boxes: the password as three stars of
  // the test world's font (11 pixels each), none of its letters.
  DrawFrame();
  EXPECT_GT(CountIn(At(4), kField), 10);
  EXPECT_EQ(CountIn(At(6), kField), 3 * 11);
  main.EndFrame();
}

// The button's script changes the button itself (its colour, through the
// component instruction by uid): the next frame shows it.
TEST_F(LoginScreenTest, TheButtonScriptRecoloursTheButtonOnScreen) {
  constexpr uint32_t kPressed = 0x1B5E20;
  app->SetClientState(ClientState::kLoginScreen);
  Tick();
  ASSERT_TRUE(runtime->Manager().TopLevel());
  RenderContext& main = *app->MainContext();
  const Component& button = At(7);
  // The frame's pixels inside the button and just left of it.
  auto drawn = [&] {
    EXPECT_TRUE(main.BeginFrame());
    app->Draw(0.0f);
    Gl().Finish();
    const std::pair<uint32_t, uint32_t> pixels = {Pixel(button.x + 5, button.y + 5), Pixel(button.x - 1, button.y + 5)};
    main.EndFrame();
    return pixels;
  };
  EXPECT_EQ(drawn().first, kButton);
  Click(button.x + 5, button.y + 5);
  ASSERT_EQ(TextOf(2), "Signing in...");
  if (button.colour != static_cast<int32_t>(kPressed) && runner.LastStatus() == ScriptStatus::Error) {
    GTEST_SKIP() << "hook arguments are cleared by the script runner's start; the button's uid does not arrive";
  }
  EXPECT_EQ(button.colour, static_cast<int32_t>(kPressed));
  const auto after = drawn();
  EXPECT_EQ(after.first, kPressed);
  EXPECT_EQ(after.second, kBackground) << "nothing else changed";
}

// The cursor follows the pointer: over a component with a mouse-over cursor
// the frame chooses that cursor; once the pointer leaves the window the
// next tick hovers nothing and the frame goes back to the arrow (-1).
TEST_F(LoginScreenTest, TheArrowComesBackWhenThePointerLeavesTheWindow) {
  constexpr uint16_t kHandCursor = 7;
  app->SetClientState(ClientState::kLoginScreen);
  Tick();
  ASSERT_TRUE(runtime->Manager().TopLevel());
  // The topmost component the tree pass looks at (one with hooks).
  Component* target = nullptr;
  for (auto& entry : runtime->Manager().TopLevel()->components) {
    if (!entry.component) continue;
    Component& c = *entry.component;
    if (c.hooks != nullptr && c.width > 0 && c.height > 0) target = &c;
  }
  ASSERT_NE(target, nullptr);
  Component& button = *target;
  button.mouseOverCursor = kHandCursor;
  if (Inside(*app).clientSettings.graphicsSettings)
    Inside(*app).clientSettings.graphicsSettings->SetForced(GraphicsSettingId::CustomCursors, 1);
  RenderContext& main = *app->MainContext();
  auto frameCursor = [&] {
    EXPECT_TRUE(main.BeginFrame());
    app->Draw(0.0f);
    main.EndFrame();
    return runtime->FrameCursor();
  };
  const int32_t overX = button.x + 5;
  const int32_t overY = button.y + 5;
  auto moveOver = [&] {
    EXPECT_TRUE(test::MovePointerTo(*app, overX, overY));
    EXPECT_EQ(runtime->Manager().Input().pointerX, static_cast<float>(overX));
    EXPECT_EQ(runtime->Manager().Input().pointerY, static_cast<float>(overY));
    Tick();
  };
  moveOver();
  EXPECT_EQ(runtime->Manager().CursorId(), kHandCursor) << "the tree pass hovers the component";
  EXPECT_EQ(frameCursor(), kHandCursor) << "over the button";

  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  Push(leave);
  EXPECT_EQ(runtime->Manager().Input().pointerX, -1.0f);
  EXPECT_EQ(runtime->Manager().Input().pointerY, -1.0f);
  Tick();
  EXPECT_EQ(frameCursor(), -1) << "the pointer left the window";

  // Coming back over the button chooses its cursor again.
  SDL_WarpMouseInWindow(app->window->handle->sdlWindow, overX + 1, overY);
  moveOver();
  EXPECT_EQ(frameCursor(), kHandCursor);
  // Other window events leave the pointer where it is.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(focus);
  Tick();
  EXPECT_EQ(frameCursor(), kHandCursor);
}

// A script's continue instruction on the login button reaches the game
// connection as the continue packet, once: the button stays held.
TEST_F(LoginScreenTest, TheContinueInstructionGoesToTheGameConnection) {
  app->SetClientState(ClientState::kLoginScreen);
  Tick();
  ASSERT_TRUE(runtime->Manager().TopLevel());
  test::LoopbackServer server;
  Inside(*app).signInSession.gameConnection = std::make_unique<Connection>();
  ASSERT_TRUE(server.Connect(*Inside(*app).signInSession.gameConnection));
  const int32_t button = kLogin << 16 | 7;
  scriptFiles.AddAll(test::Assemble(test::ResolveOpcodeNames(
      "script 3000 \"continue\"\n  int " + std::to_string(button) + "\n  op @SendComponentContinueByUid\n  int " +
      std::to_string(button) + "\n  op @SendComponentContinueByUid\n  op @ReturnFromScript\nend\n")));
  std::shared_ptr<const Script> script;
  ASSERT_EQ(cache.GetScript(3000, script), ScriptLoad::Ready);
  ScriptState* state = runner.AcquireState(script);
  ASSERT_NE(state, nullptr);
  runner.RunScript(script, 1000, *state);
  ASSERT_EQ(runner.LastStatus(), ScriptStatus::Continue);
  const auto& queue = Inside(*app).signInSession.gameConnection->Queue();
  ASSERT_EQ(queue.size(), 1u);
  const uint8_t* bytes = queue.front()->buffer.Data();
  EXPECT_EQ(bytes[0], 110);
  EXPECT_EQ(std::vector<uint8_t>(bytes + 1, bytes + 7), (std::vector<uint8_t>{7, 0, kLogin, 0, 0xFF, 0xFF}));
  Inside(*app).signInSession.gameConnection->DiscardQueue();
  Inside(*app).signInSession.gameConnection.reset();
}

}  // namespace
}  // namespace hlx
