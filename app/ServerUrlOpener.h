// ServerUrlOpener: opens the web addresses the server sends, but only pages
// of the game's own web domain.
//
// An address must pass the opener's scheme and character checks and name a
// host that is the configured web host's domain or one of its subdomains;
// it is then handed to the desktop opener, started without a shell. Holds
// only the domain text. Main thread only.
#pragma once

#include <string>

#include "protocol/ServerRequests.h"

namespace hlx {

class ServerUrlOpener final : public ServerUrlTarget {
 public:
  // The domain is the web host without a leading "www.".
  explicit ServerUrlOpener(const std::string& webHost);
  void OpenServerUrl(const std::string& url) override;
  // The checks alone: true when the address may be opened.
  bool Allowed(const std::string& url) const;
  int32_t opened = 0;
  int32_t refused = 0;

 private:
  std::string domain_;
};

}  // namespace hlx
