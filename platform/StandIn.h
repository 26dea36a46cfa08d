// Stand-in libraries installed with the program answer for the folder a library was
// asked to load from. A stand-in that cares exports this entry point; the loader calls
// it with that folder (absolute, without a trailing '/') each time it binds the
// stand-in in place of a library the folder lacks.
#pragma once

#define QV_STANDIN_FOLDER_ENTRY "QvStandInFolder"
typedef void (*QvStandInFolderFn)(const char* folder);
