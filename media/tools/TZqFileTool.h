#pragma once

#include "foundation/TFieldFile.h"

#include <string>

// One tool of a tool file: its keys ("label", "commandlineapp",
// "commandlinearg", ...) are the fields of the store; the parser adds
// "filename" (the tool file's path) and "filelabel" (its name as listed).
class TZqFileTool : public TFieldFile {
public:
    TZqFileTool() = default;
    ~TZqFileTool() override = default;

    // "label", else "unlabeled tool from " and the tool file's listed name.
    std::string GetLabel() const;
    // "iconfile" when present (even empty); otherwise the tool file's name
    // with ".ico", with its folder in front when asked; empty for a tool that
    // came from no file.
    std::string GetIconFileName(bool withFolder) const;
};
