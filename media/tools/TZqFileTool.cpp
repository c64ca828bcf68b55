/*
 * Works out the label and icon name of a tool, using its own fields first and falling back to the
 * tool file's name.
 */
#include "media/tools/TZqFileTool.h"

#include "foundation/Zqutils.h"

std::string TZqFileTool::GetLabel() const
{
    if (HasField("label"))
        return GetValue("label");
    return "unlabeled tool from " + GetValue("filelabel", "unknown file");
}

std::string TZqFileTool::GetIconFileName(bool withFolder) const
{
    if (HasField("iconfile"))
        return GetValue("iconfile");
    const std::string path = GetValue("filename");
    if (path.empty())
        return std::string();
    std::string folder, name, extension;
    ZQ_SplitPath(path, folder, name, extension);
    if (!withFolder)
        return name + ".ico";
    // The root folder already ends in a slash: "/" gives "/clip.ico", not "//clip.ico".
    return folder == "/" ? "/" + name + ".ico" : folder + "/" + name + ".ico";
}
