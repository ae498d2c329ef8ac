// The platform test child's entry on POSIX: arguments are UTF-8 already.
int ChildMain(int argc, char** argv);

int main(int argc, char** argv)
{
    return ChildMain(argc, argv);
}
