# Objective and penalty evaluation, STIR evaluation and ranking, the strategy database and the
# result reports.
valto_add_test(evaluation_tests
  ${CMAKE_CURRENT_LIST_DIR}/objective_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stir_evaluation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strategy_database_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_test.cpp)
