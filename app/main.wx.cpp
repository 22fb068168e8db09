#include "app/OstrelApp.wx.h"

int main(int argc, char** argv)
{
    PrepareProcess(&argc, &argv);
    return wxEntry(argc, argv);
}
