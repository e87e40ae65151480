#pragma once

#include "app/updater.h"
#include "support/fakenetwork.h"

#include <vector>

// Points the update check at a fake network and records the alerts it shows, answering each
// with `answer`, while it lives; the services in place before come back even when a test
// stops early.
struct UpdateServicesStub {
  FakeNetwork network;
  std::vector<UpdateAlert> alerts;
  int answer = 1;
  Updater::Services saved = Updater::services();

  UpdateServicesStub() {
    Updater::services().network = [this]() -> QNetworkAccessManager & { return network; };
    Updater::services().alert = [this](const UpdateAlert &alert) {
      alerts.push_back(alert);
      return answer;
    };
  }
  ~UpdateServicesStub() { Updater::services() = saved; }
  UpdateServicesStub(const UpdateServicesStub &) = delete;
  UpdateServicesStub &operator=(const UpdateServicesStub &) = delete;
};
