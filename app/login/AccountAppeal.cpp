#include "app/login/AccountAppeal.h"

#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/random/Random30.h"
#include "core/text/TextEncoding.h"
#include "core/text/UrlEncode.h"
#include "net/HttpRequest.h"
#include "net/LoginCrypto.h"

namespace hlx {

namespace {

constexpr uint64_t kRsaBlockBytes = 128;

std::unique_ptr<HttpRequest> Submit(const std::string& url, const std::string& form) {
  auto request = std::make_unique<HttpRequest>();
  request->timeout = AccountAppeal::kTimeoutSeconds;
  if (!form.empty()) request->AddHeader("Content-Type", "application/x-www-form-urlencoded");
  request->Submit(HeapString::InitCString(url.c_str()), HeapString::InitCString(form.c_str()));
  return request;
}

bool Finished(const std::unique_ptr<HttpRequest>& request, bool& ok) {
  const HttpRequestState s = request->State();
  if (s != HttpRequestState::Succeeded && s != HttpRequestState::Failed) return false;
  // An answer outside 200-399 is a failed transfer too.
  ok = s == HttpRequestState::Succeeded && request->responseCode >= 200 && request->responseCode < 400;
  return true;
}

void Drop(std::unique_ptr<HttpRequest>& request) {
  if (request) request->abort = true;
  request.reset();
}

}  // namespace

AccountAppeal::AccountAppeal(const RsaKey& appealKey, SiteDirectory directory, const uint8_t uidBytes[24],
                             UrlOpener openUrl)
    : appealKey(appealKey), directory(std::move(directory)), openUrl(std::move(openUrl)) {
  std::memcpy(uid, uidBytes, sizeof uid);
}

AccountAppeal::~AccountAppeal() {
  Drop(keyRequest);
  Drop(pageRequest);
}

std::string AccountAppeal::SiteAddress() const {
  return (directory ? directory() : std::string()) + kPagePath;
}

bool AccountAppeal::Request(const std::string& password, int32_t& outcome) {
  if (password != text) {
    text = password;
    Drop(keyRequest);
    keyRequest = Submit(SiteAddress() + "?data1=req", std::string());
    Drop(pageRequest);
    state = kRunning;
  }
  if (state == kRunning) return false;
  Drop(keyRequest);
  Drop(pageRequest);
  outcome = state;
  state = kIdle;
  text.clear();
  return true;
}

void AccountAppeal::Update() {
  if (state != kRunning) return;
  bool ok = false;
  if (keyRequest) {
    if (!Finished(keyRequest, ok)) return;
    if (!ok || keyRequest->body.size() < 8) {
      // A key answer without its two words cannot key anything.
      state = kFailed;
      Drop(keyRequest);
      return;
    }
    SendPassword();
    return;
  }
  if (pageRequest) {
    if (!Finished(pageRequest, ok)) return;
    if (!ok) {
      state = kFailed;
      Drop(pageRequest);
      return;
    }
    HandleReply();
  }
}

void AccountAppeal::SendPassword() {
  ByteBuffer answer;
  answer.Resize(8);
  answer.WriteBytes(keyRequest->body.data(), 8);
  answer.SetPosition(0);
  key[0] = NextSecureRandom();
  key[1] = NextSecureRandom();
  key[2] = answer.ReadUInt32();
  key[3] = answer.ReadUInt32();

  ByteBuffer first;
  first.Resize(kRsaBlockBytes);
  first.WriteUInt8(10);
  for (int i = 0; i < 4; ++i) first.WriteUInt32(NextSecureRandom());
  for (uint32_t word : key) first.WriteUInt32(word);
  first.WriteUInt64(0);
  for (int i = 0; i < 4; ++i) first.WriteUInt32(NextSecureRandom());
  ByteBuffer second;
  second.Resize(kRsaBlockBytes);
  second.WriteUInt8(10);
  for (int i = 0; i < 3; ++i) second.WriteUInt32(NextSecureRandom());
  for (int i = 0; i < 3; ++i) second.WriteUInt32(gRandomState30.Step());
  second.WriteUInt16(gRandomState30.Step() & 0xFFFF);
  second.WriteBytes(uid, sizeof uid);
  for (int i = 0; i < 2; ++i) second.WriteUInt32(NextSecureRandom());
  if (!RsaEncryptBuffer(first, appealKey) || !RsaEncryptBuffer(second, appealKey)) {
    state = kFailed;
    Drop(keyRequest);
    return;
  }

  // The password in the game character set, a zero byte, padded to whole blocks.
  const uint64_t n = Utf8Length(text.data(), text.size()) - 1;
  const uint64_t length = (n + 7) / 8 * 8;
  ByteBuffer converted;
  converted.Resize(n + 1);
  converted.WriteGameString(text.data(), text.size());
  ByteBuffer secret;
  secret.Resize(length);
  secret.Resize(length);
  secret.WriteBytes(converted.Data(), n);
  if (n < length) secret.WriteUInt8(0);
  XteaEncipher(secret, key, 0, length);

  ByteBuffer blob;
  blob.Resize(first.Position() + second.Position() + length + 5);
  blob.WriteUInt8(2);
  blob.WriteUInt8(static_cast<uint32_t>(first.Position()));
  blob.WriteBytes(first.Data(), first.Position());
  blob.WriteUInt8(static_cast<uint32_t>(second.Position()));
  blob.WriteBytes(second.Data(), second.Position());
  blob.WriteUInt16(static_cast<uint32_t>(length));
  blob.WriteBytes(secret.Data(), length);
  HeapString encoded;
  Base64Encode(blob.Data(), blob.Position(), GetBase64Alphabet().standard, encoded);
  const HeapString form = UrlEncodeCp1252(encoded);

  Drop(keyRequest);
  Drop(pageRequest);
  pageRequest = Submit(SiteAddress(), "data2=" + std::string(form.View()) + "&dest=" + kDestination);
}

void AccountAppeal::HandleReply() {
  const std::vector<uint8_t>& body = pageRequest->body;
  HeapString utf8;
  GameCharsetToUtf8(body.data(), body.size(), utf8);
  const std::string reply(utf8.View());
  if (reply == "OFFLINE") {
    state = kOffline;
  } else if (reply == "WRONG") {
    state = kWrong;
  } else if (reply == "RELOAD") {
    state = kReload;
  } else if (reply == "Not permitted for social network accounts.") {
    state = kSocialAccount;
  } else {
    ByteBuffer page;
    page.Resize(body.size());
    page.WriteBytes(body.data(), body.size());
    XteaDecipher(page, key, 0, body.size());
    page.SetPosition(0);
    HeapString address;
    page.ReadGameStringInto(address);
    state = !page.Failed() && openUrl && openUrl(std::string(address.View())) ? kPageOpened : kFailed;
  }
  Drop(pageRequest);
}

}  // namespace hlx
