#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "usage: corvel-bench <benchmark>\n");
    return 2;
}
