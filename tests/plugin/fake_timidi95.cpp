// Stands in for Timidi95.exe: records that it was started, and with which
// arguments, in "started.txt" beside itself (its own path first, then one
// argument a line), then ends. The file appears whole, by rename. With the
// one argument "--stay" it records nothing and runs until it is ended (or a
// minute has passed), as a copy the user has open.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 1 || argv[0] == nullptr) return 1;
    if (argc == 2 && std::string(argv[1]) == "--stay") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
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
