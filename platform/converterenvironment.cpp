#include "converterenvironment.h"

namespace Platform {

QProcessEnvironment converterEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL wins over every other LC_* and LANG; LANGUAGE would still win over LC_ALL
    // for the message catalogues of a non-C locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

}
