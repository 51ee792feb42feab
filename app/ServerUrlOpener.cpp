#include "app/ServerUrlOpener.h"

#include <algorithm>
#include <cctype>

#include "app/tick/ErrorPages.h"

namespace hlx {

namespace {
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

ServerUrlOpener::ServerUrlOpener(const std::string& webHost) : domain_(Lower(webHost)) {
  if (domain_.rfind("www.", 0) == 0) domain_.erase(0, 4);
}

bool ServerUrlOpener::Allowed(const std::string& url) const {
  if (domain_.empty() || !IsOpenableUrl(url)) return false;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  const size_t hostStart = schemeEnd + 3;
  const size_t hostEnd = url.find_first_of("/?#:", hostStart);
  const std::string host = Lower(url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart));
  if (host == domain_) return true;
  return host.size() > domain_.size() + 1 && host.compare(host.size() - domain_.size(), domain_.size(), domain_) == 0 &&
         host[host.size() - domain_.size() - 1] == '.';
}

void ServerUrlOpener::OpenServerUrl(const std::string& url) {
  if (!Allowed(url)) {
    ++refused;
    return;
  }
  ++opened;
  OpenUrlInBrowser(url);
}

}  // namespace hlx
