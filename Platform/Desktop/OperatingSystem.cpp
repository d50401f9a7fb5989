#include "Platform/Desktop/OperatingSystem.h"

#include <QtCore/QString>
#include <QtCore/QSysInfo>

namespace corvaline::desktop {

std::string operatingSystemVersion() { return QSysInfo::prettyProductName().toStdString(); }

}  // namespace corvaline::desktop
