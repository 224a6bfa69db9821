// Brings the analytics service up when the launch scene starts: asks the service to check its
// dependencies and, once they are found, takes its default application object and switches
// collection on. Events logged before that (or after a failed check) go to the service all the
// same; nothing waits for this component.
//
// The check completes on a worker thread. Its completion handler writes only this component's two
// fields (atomic for that reason), calls the analytics service and writes a log line. Nothing
// waits for the check, not even the component's end: the handler reaches the component through a
// small shared link that the end cuts, so a check that finishes after the launch scene has gone
// still switches collection on and logs, and never touches the freed component.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "platform/analytics_service.h"
#include "platform/core/object.h"

class AnalyticsBootstrap : public engine::Component {
  public:
    // Empty until the service reports its dependencies available; written by the worker thread.
    std::atomic<const engine::AnalyticsApp*> app{nullptr};
    // Set once the service is ready; nothing reads it.
    std::atomic<bool> isAnalyticsInitialized{false};

    void Start() override;
    void OnDestroy() override;

    // The link between this component and a check's completion handler.
    struct Link {
        std::mutex mutex;
        AnalyticsBootstrap* owner = nullptr;  // null once the component has ended
    };

  private:
    void InitializeAnalytics();
    std::shared_ptr<Link> m_link = std::make_shared<Link>();
};
