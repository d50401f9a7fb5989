// Links one app (Teams) and the runtime, so another app's headers must be out of reach.
#include "Apps/Slack/SlackApp.h"
