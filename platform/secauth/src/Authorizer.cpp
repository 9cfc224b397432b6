#include "QxSecAuth/Authorizer.h"

#include "AuthorizationFile.h"

#include <QxMub/Dir_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/Log_t.h>

#include <mutex>

namespace QxSecAuth {

struct Authorizer::Grants {
  RightsTable table;
};

std::filesystem::path Authorizer::DefaultFile() {
  return QxMubRuntime::Dir_t::Path(QxMubRuntime::Dir_t::ConfigData, "authorization.ini").Str();
}

QxMubStr::String_t Authorizer::UnauthenticatedCaller(const QxMubStr::String_t& claimed) {
  return QxMubStr::String_t(std::string(kUnauthenticated) + ":" + claimed.Str());
}

Authorizer::Authorizer() : Authorizer(DefaultFile()) {}

Authorizer::Authorizer(const std::filesystem::path& file)
    : file_(file), grants_(std::make_shared<const Grants>()) {
  try {
    Update();
  } catch (...) {
    // Construction must not fail on a bad file: it grants nothing until an
    // Update succeeds; Update has logged the cause.
  }
}

Authorizer::~Authorizer() = default;

std::shared_ptr<const Authorizer::Grants> Authorizer::Current() const {
  std::shared_lock lock(mutex_);
  return grants_;
}

void Authorizer::Update() const {
  // The file is read outside the lock; readers keep the previous grants
  // until the new ones are complete.
  std::shared_ptr<const Grants> next;
  try {
    auto grants = std::make_shared<Grants>();
    if (std::optional<std::string> text = ReadAuthorizationFile(file_))
      grants->table = ParseAuthorizationText(*text);
    next = std::move(grants);
  } catch (const QxMubMsg::Exception_t& e) {
    {
      std::unique_lock lock(mutex_);
      grants_ = std::make_shared<const Grants>();
    }
    // Everything is refused from now on: the operator must learn why.
    QxMubLog::Log(e.GetMessageList());
    throw;
  } catch (...) {
    std::unique_lock lock(mutex_);
    grants_ = std::make_shared<const Grants>();
    throw;
  }
  std::unique_lock lock(mutex_);
  grants_ = std::move(next);
}

bool Authorizer::IsAllowed(const QxMubStr::String_t& caller, const QxMubStr::String_t& ns,
                           std::uint32_t rights, CheckMode mode) const {
  if (rights == 0 || caller.IsEmpty()) return false;
  if (mode != CHECK_ALL && mode != CHECK_ANY) return false;

  std::string_view identity = caller.Str();
  if (identity.front() == '@') {
    // Reserved: only the unauthenticated form is known, and it is checked
    // by the one pseudo identity whatever name was claimed.
    std::string_view marker = kUnauthenticated;
    if (identity.substr(0, marker.size()) != marker) return false;
    if (identity.size() > marker.size() && identity[marker.size()] != ':') return false;
    identity = marker;
  }

  std::shared_ptr<const Grants> grants = Current();
  auto section = grants->table.find(ns.Str());
  if (section == grants->table.end()) return false;
  auto entry = section->second.find(std::string(identity));
  if (entry == section->second.end()) return false;
  std::uint32_t held = entry->second & rights;
  return mode == CHECK_ALL ? held == rights : held != 0;
}

}  // namespace QxSecAuth
