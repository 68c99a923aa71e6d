// Tiles dragged out of the gallery: their files handed to Explorer, or to any
// program that takes dropped files, as a file list (CF_HDROP), copied or
// linked, never moved.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <vector>

#include "services/text.h"

// A data object that gives the paths as a file list; the caller releases it.
IDataObject* MakeFileDataObject(const std::vector<Text>& paths);

// Drags the files until the button is let go or Esc is pressed.
void DragFilesOut(const std::vector<Text>& paths);
