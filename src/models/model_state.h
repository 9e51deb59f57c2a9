#pragma once
// State of the model coupling that lives between simulations: the strategy table, the current
// candidate's rates and the parsed archives of the last simulation.

namespace valto {

struct ModelState {};

}  // namespace valto
