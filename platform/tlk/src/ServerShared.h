#pragma once
// What every connection of one listener shares: its settings, the dispatch
// and error bodies, the worker pool, the registry and the body budget.

#include "BodyBudget.h"
#include "ConnectionRegistry.h"
#include "HttpListener.h"

#include <boost/asio/thread_pool.hpp>

#include <atomic>

namespace QxTlkMsg {

struct ServerShared {
    ServerShared(const ListenerSettings& s, HttpListener::Dispatch d, HttpListener::ErrorBody e)
        : settings(s),
          dispatch(std::move(d)),
          errorBody(std::move(e)),
          workers(s.threads == 0 ? 1 : s.threads),
          registry(s.maxConnections, s.maxConnectionsPerPeer),
          budget(std::max(s.maxBodyMemory, s.maxBody)) {}

    const ListenerSettings settings;
    const HttpListener::Dispatch dispatch;
    const HttpListener::ErrorBody errorBody;
    std::function<std::string(const SSL*)> peerIdentity;
    boost::asio::thread_pool workers;
    ConnectionRegistry registry;
    BodyBudget budget;
    std::atomic<bool> stopping{false};
    // Requests handed to the worker pool that no worker has taken yet: a
    // worker then leaves its connection instead of awaiting the next request.
    std::atomic<std::size_t> waitingForWorker{0};
};

}  // namespace QxTlkMsg
