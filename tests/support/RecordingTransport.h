// A request transport that sends nothing: it records every request a
// remote client hands it and answers what the test chose (a container for
// lists, a group for settings requests, or an exception).
//
//   auto transport = std::make_shared<QxTest::RecordingTransport>();
//   QxConf::PolicyForwarder forwarder(new QxConf::PolicyForwarderImpl(transport));
//   forwarder.Enable("node7", QxConf::Selection());
//   transport->Last().mode;   // 3
#pragma once

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/RequestTransport.h>
#include <QxConf/SelectionImpl.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace QxTest {

struct SentRequest {
  std::string operation;  // "install", "selection", "list" or "config"
  std::string method;
  std::int32_t requestKind = 0;
  std::int32_t mode = 0;  // policy or config operation mode
  std::string host;
  QxMubStr::String_t string1;  // "PolicyString1", null unless a selection request
  std::int32_t selectionKind = -1;
  std::string selectionValue;
  bool notify = false;         // of the operation options or the install options
  std::string targetId;        // the call's target id
  std::string fileName;
  QxMubArray::CharArray_t bytes;
  const void* bytesAddress = nullptr;  // where the sent bytes lay
  std::int32_t installMethod = 0;
  std::string package;
  QxMubConfig::ConfigGroup_t group;
};

class RecordingTransport : public QxConf::RequestTransport {
 public:
  QxTlkMsg::Messenger GetTlkMessenger() const override { return messenger; }

  void SendInstallRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                          const QxMubStr::String_t& host, const QxMubStr::String_t& fileName,
                          const QxMubArray::CharArray_t& bytes, const QxConf::InstallOptionsImpl& options,
                          std::int32_t installMethod) const override {
    SentRequest r = Base("install", method, requestKind, host);
    r.fileName = fileName.Str();
    r.bytes = bytes;
    r.bytesAddress = bytes.Data();
    r.notify = options.GetNotify();
    r.targetId = options.GetTargetID().Str();
    r.installMethod = installMethod;
    Record(std::move(r));
  }

  void SendSelectionRequest(const QxMubStr::String_t& method, std::int32_t requestKind, std::int32_t mode,
                            const QxMubStr::String_t& host, const QxMubStr::String_t& string1,
                            const QxConf::SelectionImpl& selection,
                            const QxConf::PolicyForwarder::OptionsImpl& options) const override {
    SentRequest r = Base("selection", method, requestKind, host);
    r.mode = mode;
    r.string1 = string1;
    r.selectionKind = selection.GetKind();
    r.selectionValue = selection.GetValue().Str();
    r.notify = options.GetNotify();
    r.targetId = options.GetTargetID().Str();
    Record(std::move(r));
  }

  QxConf::PolicyContainer SendListRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                          const QxMubStr::String_t& host, const QxMubStr::String_t& targetId,
                                          const QxConf::SelectionImpl& selection) const override {
    SentRequest r = Base("list", method, requestKind, host);
    r.targetId = targetId.Str();
    r.selectionKind = selection.GetKind();
    r.selectionValue = selection.GetValue().Str();
    Record(std::move(r));
    return listAnswer;
  }

  QxMubConfig::ConfigGroup_t SendConfigRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                               std::int32_t mode, const QxMubStr::String_t& host,
                                               const QxMubStr::String_t& targetId,
                                               const QxMubStr::String_t& package,
                                               const QxMubConfig::ConfigGroup_t& group) const override {
    SentRequest r = Base("config", method, requestKind, host);
    r.mode = mode;
    r.targetId = targetId.Str();
    r.package = package.Str();
    r.group = group;
    Record(std::move(r));
    return configAnswer;
  }

  std::vector<SentRequest> Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  std::size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_.size();
  }
  SentRequest Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sent_.empty()) throw std::logic_error("nothing was sent");
    return sent_.back();
  }

  // Answers of the next requests; failWith, when set, runs after the
  // request is recorded (to throw what the node's answer would raise).
  QxConf::PolicyContainer listAnswer;
  QxMubConfig::ConfigGroup_t configAnswer;
  std::function<void()> failWith;
  QxTlkMsg::Messenger messenger;

 private:
  static SentRequest Base(const char* operation, const QxMubStr::String_t& method, std::int32_t kind,
                          const QxMubStr::String_t& host) {
    SentRequest r;
    r.operation = operation;
    r.method = method.Str();
    r.requestKind = kind;
    r.host = host.Str();
    return r;
  }
  void Record(SentRequest r) const {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(std::move(r));
    }
    if (failWith) failWith();
  }

  mutable std::mutex mutex_;
  mutable std::vector<SentRequest> sent_;
};

}  // namespace QxTest
