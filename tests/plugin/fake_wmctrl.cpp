// Stands in for wmctrl on a test desktop. "-lp" prints windows.txt from its
// own folder as the window list; "-ia <id>" appends "activate <id>" to
// activations.txt there. Anything else fails, as wmctrl would.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argv[0] == nullptr) return 1;
    const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
    const std::string option = argv[1];
    if (option == "-lp" && argc == 2) {
        std::ifstream listing(folder / "windows.txt", std::ios::binary);
        std::cout << listing.rdbuf();
        return 0;
    }
    if (option == "-ia" && argc == 3) {
        std::ofstream record(folder / "activations.txt", std::ios::app);
        record << "activate " << argv[2] << '\n';
        return record ? 0 : 1;
    }
    return 1;
}
