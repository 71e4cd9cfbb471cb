#pragma once

#include <QString>

namespace zentrova {

// Makes the folder that keeps the device token so that no other user can open it or the files
// written in it: mode 0700 on Unix; on Windows an access list of the user alone, protected from
// the parent's, which those files inherit.
class PrivateFolder {
public:
    virtual ~PrivateFolder() = default;

    // Creates `path`, whose parent exists, private from the start. False when it could not.
    virtual bool create(const QString &path) const = 0;

    // This platform's way.
    static const PrivateFolder &platform();
};

// The security descriptor, in SDDL, of a folder that only the user `userSid` may open: owned by the
// user, its access list protected from inheritance and holding one entry, full access for the
// user, inherited by the files and folders made in it. Empty when `userSid` is not a SID in its
// string form, so that nothing else can widen the list.
QString ownerOnlyDescriptor(const QString &userSid);

} // namespace zentrova
