#pragma once
// Start-up, GUI thread, after RegisterPathProviders: registers the explorer's own providers, searches
// first. Their order is the order places are asked for a path and listed under the home item: the
// collection, devices, the
// calendar, groups, persons and the shelf, each appended under My Computer, with the calendar asked
// first under groups and under persons. Later calls do nothing.

void RegisterExplorerProviders();
