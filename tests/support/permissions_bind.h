#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root passes every file permission check, so a read-only folder or a file
// without read permission stops nobody on a machine that runs the tests as
// root (containers, CI). While one of these lives, the calling thread gives
// up that power (the permitted set keeps it, so it comes back afterwards);
// threads started meanwhile inherit the reduced set. Capabilities are per
// thread: only code on this thread, and on threads it starts, is bound.
class PermissionsBind
{
public:
    PermissionsBind()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &_header, _saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {_saved[0], _saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        _dropped = ::syscall(SYS_capset, &_header, reduced) == 0;
    }
    ~PermissionsBind()
    {
        if (_dropped)
            ::syscall(SYS_capset, &_header, _saved);
    }
    PermissionsBind(const PermissionsBind &) = delete;
    PermissionsBind &operator=(const PermissionsBind &) = delete;

    // Whether permissions now bind this thread.
    bool holds() const { return ::geteuid() != 0 || _dropped; }

private:
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2]{};
    bool _dropped = false;
};
