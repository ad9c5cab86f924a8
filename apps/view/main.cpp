// spectrel2-view: the live viewer on its own.

#include <string>
#include <vector>

#include "apps/view/viewer.hpp"

int main(int argc, char** argv) {
    return spectrel2::view::RunView("spectrel2-view", std::vector<std::string>(argv + 1, argv + argc));
}
