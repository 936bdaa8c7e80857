#pragma once
// Which files the program treats as pictures, the per-extension video player settings and the
// writer of the desktop's file associations. The picture extensions come from the image
// subsystem's table (FileAssociations); the association writer is installed by that subsystem at
// start-up. Safe from any thread; the settings routines block on the settings file.

#include <QString>

#include <functional>

// Settings section of the video players: one sub-key per extension (with its dot), whose default
// value names the player; empty means the desktop's player for the extension.
inline const QString MediaAssociationsSection = QStringLiteral("MediaAssociations");
inline const QString DefaultMediaExtensions =
    QStringLiteral(".mov,.avi,.mkv,.mp4,.mpg,.mpe,.mpeg,.m2v,.wmv,.flv");

// When the section has no sub-key yet, writes one per default extension with an empty player;
// an existing section is left alone.
void InitMediaAssociations();

// True when "|" + the lower-cased extension of the name (with its dot) + "|" occurs in the
// supported-extension list; false for a name without extension and while no table is installed.
bool IsGraphicFile(const QString& fileName);

// Applies an "/installExt" list (extension ":" state letter, separated by ";") and writes every
// association for the program file. May raise what the writer raises.
using TGraphicFileAssociationsInstaller =
    std::function<void(const QString& programFile, const QString& associationList)>;
void SetGraphicFileAssociationsInstaller(TGraphicFileAssociationsInstaller installer);
// False, doing nothing, while no writer is installed.
bool InstallGraphicFileAssociationsFromParams(const QString& programFile, const QString& associationList);
