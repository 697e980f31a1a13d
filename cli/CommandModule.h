#pragma once
// lucebox-cli starts on QtCore alone: info and import need no more. The other commands live in
// modules it loads when one of them runs, so that no command pays for libraries it does not use:
//   lucebox-cli-link.so    ports, timesync: serial ports and the network, no drawing
//   lucebox-cli-draw.so    export, render, download, send, schedule: fonts and pictures (QtGui)
//   lucebox-cli-publish.so publish, schedule publish: drawing and the broker
//   lucebox-cli-fleet.so   fleet, text: the broker, no drawing
// A module is looked for beside the program, then in the installed modules folder
// (lib/lucebox/modules).

// Loads the module and runs the command (argv as the program got it). Returns the exit status,
// or 2 with a message when the module cannot be loaded.
int runModuleCommand(const char* moduleName, const char* entryPoint, int argc, char** argv);

using ModuleEntry = int (*)(int argc, char** argv);
