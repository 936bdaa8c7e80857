#pragma once
// Start-up, GUI thread, before any thread asks for a place: registers the providers of physical places
// with the process's manager (My Computer, the file system, the network, the network asked first among
// My Computer's sub-providers). Later calls do nothing.

namespace Zarvik {

void RegisterPathProviders();

} // namespace Zarvik
