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
          workerCount(s.threads == 0 ? 1 : s.threads),
          workers(workerCount),
          registry(s.maxConnections, s.maxConnectionsPerPeer),
          budget(std::max(s.maxBodyMemory, s.maxBody)) {}

    const ListenerSettings settings;
    const HttpListener::Dispatch dispatch;
    const HttpListener::ErrorBody errorBody;
    std::function<std::string(const SSL*)> peerIdentity;
    const std::size_t workerCount;
    boost::asio::thread_pool workers;
    ConnectionRegistry registry;
    BodyBudget budget;
    std::atomic<bool> stopping{false};
    // Requests handed to the worker pool that no worker has taken yet, and
    // the workers that run a handler or await a connection's next request:
    // a worker leaves its connection instead of awaiting the next request
    // when the idle workers cannot take every request that waits.
    std::atomic<std::size_t> waitingForWorker{0};
    std::atomic<std::size_t> busyWorkers{0};

    bool WorkerWanted() const {
        const std::size_t waiting = waitingForWorker.load();
        return waiting > 0 && waiting + busyWorkers.load() >= workerCount;
    }
};

}  // namespace QxTlkMsg
