// The ditto stand-in's unpacking of an update archive: any bytes as the zip. Whatever it accepts
// lands inside the folder it was given, and every link it leaves there points inside that folder.
#define main dittoMain
#include "platform/linux/tools/ditto.cpp"
#undef main

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

bool inside(const std::filesystem::path &path, const std::filesystem::path &folder)
{
    const std::string a = path.string(), b = folder.string();
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        char pattern[] = "/tmp/vl-fuzz-ditto.XXXXXX";
        const char *made = ::mkdtemp(pattern);
        if (!made)
            std::abort();
        return fs::canonical(made);
    }();
    const fs::path zip = root / "in.zip";
    const fs::path into = root / "out";
    std::error_code error;
    fs::remove_all(into, error);
    {
        std::ofstream file(zip, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    std::string a0 = "ditto", a1 = "-x", a2 = "-k", a3 = zip.string(), a4 = into.string();
    char *arguments[] = { a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr };
    const fs::path before = fs::current_path();
    (void)dittoMain(5, arguments);
    // Unpacking works from inside the folder.
    fs::current_path(before, error);

    for (const fs::directory_entry &entry : fs::directory_iterator(root, error)) {
        if (entry.path() != zip && entry.path() != into)
            std::abort(); // something landed beside the folder
    }
    if (!fs::exists(into, error))
        return 0;
    for (auto it = fs::recursive_directory_iterator(into, fs::directory_options::none, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        if (it->is_symlink(error)) {
            const fs::path resolved = fs::weakly_canonical(it->path(), error);
            if (!error && !inside(resolved, into))
                std::abort(); // a link that leads out of the folder
        }
    }
    return 0;
}
