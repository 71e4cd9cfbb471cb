#pragma once

#include "core/privatefolder.h"

namespace zentrova {

// Creates the folder with ownerOnlyDescriptor() for the user this process runs as.
class AclPrivateFolder final : public PrivateFolder {
public:
    bool create(const QString &path) const override;
};

// The user's roaming application data folder (%APPDATA%), with forward slashes; empty if unknown.
QString roamingAppDataFolder();

} // namespace zentrova
