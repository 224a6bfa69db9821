// Brings the analytics service up when the launch scene starts: asks the service to check its
// dependencies and, once they are found, takes its default application object and switches
// collection on. Events logged before that (or after a failed check) go to the service all the
// same; nothing waits for this component.
//
// The check completes on a worker thread. Its completion handler writes only this component's two
// fields (atomic for that reason), calls the analytics service and writes a log line. The
// component waits for the check before it is destroyed, so the handler never outlives it.
#pragma once

#include <atomic>
#include <future>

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

  private:
    void InitializeAnalytics();
    std::shared_future<void> m_check;
};
