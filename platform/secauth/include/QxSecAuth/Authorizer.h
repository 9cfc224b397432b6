// The node's authorizer: which caller holds which rights in which
// configuration namespace, as conf/authorization.ini below the data root
// says. Nothing is allowed unless the file grants it.
//
// File syntax, one section per namespace, one line per identity:
//   [conf]
//   mgmt01 = install,remove,enable,disable,list,modify
//   signer01 = sign
//   backup = 16
//   @unauthenticated = list
// The value is right names or numbers (decimal or 0x hex), separated by
// commas or blanks and or-ed together:
//   install 1, remove 2, enable 4, disable 8, list 16, modify 32,
//   settings_get 64, settings_set 128, sign 256, all 511.
// Names are not case sensitive; identities and namespaces are. Lines that
// start with ';' or '#' are comments. A later line for the same identity
// in the same section replaces the earlier one. Unknown right names and
// malformed lines grant nothing.
//
// Identities beginning with '@' are reserved. A caller whose identity has
// not been verified is checked as UnauthenticatedCaller(claimed name): it
// matches the one entry "@unauthenticated" and no other, whatever name it
// claims, so it holds only what that entry grants.
//
// The settings are read on construction and on Update; IsAllowed and
// Update may be called from many threads at once.
#pragma once

#include <QxMub/String_t.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>

namespace QxSecAuth {

class Authorizer {
 public:
  enum CheckMode {
    CHECK_ALL = 0,  // the caller must hold every right asked for
    CHECK_ANY = 1,  // one of them is enough
  };

  static constexpr std::uint32_t kAllRights = 511;
  static constexpr const char* kUnauthenticated = "@unauthenticated";

  // The node's authorizer over DefaultFile(). A file that cannot be read
  // grants nothing until an Update succeeds.
  Authorizer();
  // An authorizer over the given file (tests, tools).
  explicit Authorizer(const std::filesystem::path& file);
  ~Authorizer();
  Authorizer(const Authorizer&) = delete;
  Authorizer& operator=(const Authorizer&) = delete;

  // conf/authorization.ini below the data root.
  static std::filesystem::path DefaultFile();

  // The identity to check a caller by whose identity has not been verified
  // (a plain-HTTP caller, say); claimed is the name it gave, kept for the
  // records only.
  static QxMubStr::String_t UnauthenticatedCaller(const QxMubStr::String_t& claimed);

  // True when caller holds rights (all of them, or one with CHECK_ANY) in
  // namespace ns. No rights asked, an empty caller or an unknown mode: false.
  bool IsAllowed(const QxMubStr::String_t& caller, const QxMubStr::String_t& ns,
                 std::uint32_t rights, CheckMode mode = CHECK_ALL) const;

  // Rereads the file; later answers follow it. A missing file grants
  // nothing; a file that cannot be read grants nothing and raises
  // QxMubIo::IOException_t.
  void Update() const;

 private:
  struct Grants;
  std::shared_ptr<const Grants> Current() const;

  std::filesystem::path file_;
  mutable std::shared_mutex mutex_;
  mutable std::shared_ptr<const Grants> grants_;
};

}  // namespace QxSecAuth
