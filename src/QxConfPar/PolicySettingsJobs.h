#pragma once
// The worker's jobs applied to the settings policy cache: the real
// PolicyWorker::Settings_i.

#include "QxConfPar/PolicyWorker.h"

#include <memory>

namespace QxConfPar {

std::unique_ptr<PolicyWorker::Settings_i> NewPolicySettingsJobs();

}  // namespace QxConfPar
