#pragma once

#include <filesystem>
#include <string>

namespace orvanta::test {

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Path of a name inside the folder.
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    // Writes bytes to a file inside the folder, creating sub-folders; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // Whole content of a file, or the empty text.
    static std::string read(const std::string& path);

private:
    std::filesystem::path m_path;
};

} // namespace orvanta::test
