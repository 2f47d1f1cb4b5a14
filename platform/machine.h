#pragma once

#include "platform/clock.h"
#include "platform/locations.h"
#include "platform/notifier.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace vorlund::platform {

// The platform services one program instance uses, created once and passed to
// whoever needs them. Profiles and registry are owned; the clock, the
// notifier and the launcher are owned by the caller (the application, or a
// test with its fakes) and must outlive the machine.
struct Machine {
    Machine(Locations where, Clock& clock_in, Notifier& notifier_in, Launcher& launcher_in)
        : locations(std::move(where)),
          profiles(locations.windows_dir),
          registry(locations.user_registry, locations.machine_registry),
          clock(clock_in),
          notifier(notifier_in),
          launcher(launcher_in) {}

    Locations locations;
    ProfileFiles profiles;
    RegistryStore registry;
    Clock& clock;
    Notifier& notifier;
    Launcher& launcher;
};

}  // namespace vorlund::platform
