// Starts the attribution service when the launch scene starts, with the application key from the
// configuration, and writes what the service reports back (its initialisation, the install's
// attribution) to the log. The key itself is handed to the service and to nothing else.
#pragma once

#include "platform/analytics_service.h"
#include "platform/core/object.h"

class AttributionBootstrap : public engine::Component {
  public:
    void Start() override;
    // Log lines only; static, so they run whether or not the component still exists.
    static void onInitCallback(int code);

  private:
    static void attributionCallback(int errorCode, const engine::AttributionData& attribution);
};
