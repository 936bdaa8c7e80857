#pragma once
// The program's services the generic path model gets at start-up: the home and network places are
// named in the user's language (scope "Path"), and the computer, share, workgroup and network places
// take the program's own icons at the size asked for. Once, on the GUI thread, before any place is made;
// the hooks themselves run on whatever thread makes an item.

void InstallExplorerHooks();
