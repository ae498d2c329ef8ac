// Stands in for Timidi95.exe: records that it was started, and with which
// arguments, in "started.txt" beside itself (its own path first, then one
// argument a line), then ends. The file appears whole, by rename.
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 1 || argv[0] == nullptr) return 1;
    const std::filesystem::path self(argv[0]);
    const std::filesystem::path folder = self.parent_path();
    const std::filesystem::path partial = folder / "started.txt.partial";
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
        if (!out) return 1;
    }
    std::error_code error;
    std::filesystem::rename(partial, folder / "started.txt", error);
    return error ? 1 : 0;
}
