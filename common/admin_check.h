// Whether the user runs this program with the rights of the Administrators group.
#pragma once

// True when an access check against a descriptor that grants access only to the
// Administrators group (S-1-5-32-544) succeeds for the current thread's token (or the
// process token when the thread is not impersonating). Any failing call gives false.
bool IsUserAdministrator();
