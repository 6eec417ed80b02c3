#pragma once
#include "programfolder.h"
#include "registrysettings.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

// A fresh program folder for each test function, with the registry values it is given.
class ProgramFolderFixture
{
public:
    ProgramFolderFixture() { Platform::setProgramFolder(m_folder.path()); }
    ~ProgramFolderFixture() { Platform::setProgramFolder(QString()); }

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // Keys like "Uninstall/DisplayVersion" name the uninstall key's group.
    bool setRegistry(const QMap<QString, QVariant> &values)
    {
        auto registry = Platform::registrySettings();
        registry->clear();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            registry->setValue(it.key(), it.value());
        return Platform::syncRegistry(*registry);
    }

private:
    QTemporaryDir m_folder;
};
