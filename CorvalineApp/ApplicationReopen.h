#pragma once

// What the application shows when it is started again while it runs: the window the person
// most likely wants. Onboarding while it is not completed (or open), else the model download
// while it is open, else the settings window, brought to the front on the page it shows or
// opened on the general page. Main thread.

namespace corvaline {

class CorvalineApp;

void reopenApplication(CorvalineApp& app);

}  // namespace corvaline
