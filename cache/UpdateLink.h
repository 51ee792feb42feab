// UpdateLink: what the cache manager asks of the update side (the VS5 update
// worker and its connection), and the records that travel that way.
//
// The manager owns its link. It asks for the master index, for an archive's
// index (with the master index's CRC and digest) and for groups; the link
// answers later, on the main thread, through the manager's OnMasterIndex,
// OnIndexDownloaded and OnGroupDownloaded. The link verifies what it
// downloads (CRC-32 and Whirlpool, CheckContainer) before answering, and
// hands over groups already decoded (DecodeGroupContainer). None of the
// requests blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

// One archive's entry of the signed master index.
struct MasterIndexEntry {
  int32_t Crc = 0;
  int32_t Version = 0;
  uint32_t Extra = 0;            // sizes the disk store's group states
  uint32_t Size = 0;             // weighs the background download
  std::vector<uint8_t> Digest;   // Whirlpool of the archive's index container; 64 bytes or empty
};

// A group to download, described from the archive's current reference table.
struct GroupFetch {
  int32_t archive = -1;
  int32_t group = -1;
  uint32_t fileCount = 0;
  int32_t kind = 0;               // ArchiveKind value
  bool http = false;
  bool urgent = false;
  uint8_t storeMode = 1;
  int32_t crc = -1;               // expected; -1 when the table has none
  int32_t version = -1;
  int32_t priority = 0;           // PriorityLevel value
  std::vector<uint8_t> digest;    // 64 bytes, or empty when the table has no digests
};

// Status of a download answer: 0 success; anything else is a failure (CRC,
// digest, decompression) after which the request is forgotten. A request the
// link could not send is never answered: the link sends it again itself.
inline constexpr int32_t kLinkOk = 0;

// Failures the client itself finds on the update side, reported once per run
// through the update status (error level 1, below any that calls for an
// error page) with these codes, beside the servers' own refusal codes.
inline constexpr int32_t kUpdateFailureMasterIndex = -2;      // a master index that does not verify
inline constexpr int32_t kUpdateFailureHttpMasterIndex = -3;  // the HTTP copy failed or did not verify
inline constexpr int32_t kUpdateFailureIndex = -4;            // an archive's index failed
inline constexpr int32_t kUpdateFailureGroup = -5;            // a group failed (missing, damaged, closed on)
inline constexpr int32_t kUpdateFailureStore = -6;            // the disk store cannot keep an archive

class UpdateLink {
 public:
  virtual ~UpdateLink() = default;
  virtual void RequestMasterIndex() = 0;
  virtual void RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest) = 0;
  // Files a download; the link applies its own rules for duplicates,
  // urgency, limits and unconfirmed HTTP archives, and keeps the request
  // until it is answered, so the manager may ask again for the same group
  // and keeps no list of its own.
  virtual void RequestGroup(const GroupFetch& fetch) = 0;
  // Downloads of the archive filed and not yet answered.
  virtual size_t FiledGroups(int32_t archive) = 0;
  // Once per game tick on the main thread, outside the manager's lock.
  virtual void Pump() {}
  // The update connection as the diagnostics show it: whether its socket is
  // connected now; `messagesArriving` whether update messages came in since
  // the last status message. Main thread.
  virtual bool Connected(bool& messagesArriving) const = 0;
};

}  // namespace hlx
