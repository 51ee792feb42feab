// WebImages: the image server's pictures that sprite components show by
// image id. The server is the client's configured web address; an image is
// "<base>/img/image_<id>.png" (the id is a number: nothing from the data
// reaches the address but its digits), fetched once with an HTTP GET on the
// HTTP layer's worker and polled here. A "image/png" answer becomes one RGBA
// texture; any other content type, a failed request or a PNG that does not
// decode fails the image for good.
//
// Find answers at once: Pending while the request runs (the first Find
// submits it), Ready with the whole texture, Failed. Service (main thread,
// once per frame, before drawing) collects finished requests and uploads.
// At most kMaxImages are kept; a Find past that fails.
//
// Ownership: owns its requests (a request being destroyed waits for its
// transfer) and textures. Main thread only (GL uploads).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "interface/InterfaceCanvas.h"
#include "net/HttpRequest.h"
#include "text/SpriteBox.h"
#include "text/TextMarkup.h"

namespace hlx {

class WebImages {
 public:
  static constexpr size_t kMaxImages = 256;
  static constexpr uint64_t kMaxImageBytes = 4ull << 20;

  // baseAddress: scheme and host, as "http://host:port" (no trailing "/").
  explicit WebImages(std::string baseAddress) : base_(std::move(baseAddress)) {}
  ~WebImages();
  WebImages(const WebImages&) = delete;
  WebImages& operator=(const WebImages&) = delete;

  CanvasStatus Find(int32_t id, SpriteBoxImage& image);
  void Service();
  // The address of image `id`.
  std::string Address(int32_t id) const;

 private:
  struct Entry {
    std::unique_ptr<HttpRequest> request;
    std::shared_ptr<TextureRecord> record;
    bool failed = false;
  };
  std::string base_;
  std::map<int32_t, Entry> entries_;
};

}  // namespace hlx
