/*
 * Runs the DWARF location-expression evaluator on short byte programs and checks how each one
 * ends, the value on top of its stack, and any register it names. Each parameterised case gives
 * the expected ExpressionEnd, top value and register number. All of them are evaluated with
 * address size 2 on a stack from make_expression_stack. Two further tests check that the address
 * size controls how many bytes DW_OP_addr reads and that the stack is cleared before each call.
 */
#include "loaders/dwarf_expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vx::loaders {
namespace {

// One parameterised case. register_number defaults to 0, and only the register cases set it.
struct ExpressionCase {
  const char* name;
  std::vector<std::uint8_t> expression;
  ExpressionEnd end;
  std::int32_t top;
  // 0 unless the expression ends in a register.
  std::int32_t register_number = 0;
};

class Evaluator : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(Evaluator, EndsAsExpected) {
  const ExpressionCase& c = GetParam();
  const auto stack = make_expression_stack();
  // Address size 2 for every case, so an address operand here is two bytes, as in the addr case
  // 0x0100.
  const ExpressionResult result = evaluate_expression(c.expression, 2, *stack);
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(result.top, c.top);
  EXPECT_EQ(result.register_number, c.register_number);
}

constexpr auto expression_end = ExpressionEnd::end_of_expression;
constexpr auto unknown_end = ExpressionEnd::unknown;

INSTANTIATE_TEST_SUITE_P(
    Operations, Evaluator,
    ::testing::Values(
        ExpressionCase{"empty", {}, expression_end, 0},
        ExpressionCase{"addr_of_address_size", {0x03, 0x01, 0x00}, expression_end, 0x100},
        ExpressionCase{"minus_is_second_minus_top", {0x35, 0x33, 0x1c}, expression_end, 2},
        ExpressionCase{"div_signed", {0x11, 0x79, 0x32, 0x1b}, expression_end, -3},
        ExpressionCase{"div_by_zero_gives_zero", {0x35, 0x30, 0x1b}, expression_end, 0},
        ExpressionCase{"div_int_min_by_minus_one_wraps", {0x0c, 0x80, 0x00, 0x00, 0x00, 0x11, 0x7f, 0x1b}, expression_end, INT32_MIN},
        ExpressionCase{"mod_int_min_by_minus_one", {0x0c, 0x80, 0x00, 0x00, 0x00, 0x11, 0x7f, 0x1d}, expression_end, 0},
        ExpressionCase{"mod", {0x37, 0x33, 0x1d}, expression_end, 1},
        // Comparisons take the second entry op the top entry.
        ExpressionCase{"lt_second_below_top", {0x31, 0x32, 0x2d}, expression_end, 1},
        ExpressionCase{"gt_second_below_top", {0x31, 0x32, 0x2b}, expression_end, 0},
        ExpressionCase{"ge_equal", {0x32, 0x32, 0x2a}, expression_end, 1},
        ExpressionCase{"le", {0x33, 0x32, 0x2c}, expression_end, 0},
        ExpressionCase{"eq", {0x32, 0x32, 0x29}, expression_end, 1},
        ExpressionCase{"ne", {0x32, 0x33, 0x2e}, expression_end, 1},
        ExpressionCase{"shl", {0x31, 0x34, 0x24}, expression_end, 16},
        ExpressionCase{"shr_logical", {0x11, 0x70, 0x31, 0x25}, expression_end, 0x7FFFFFF8},
        ExpressionCase{"shra_arithmetic", {0x11, 0x70, 0x31, 0x26}, expression_end, -8},
        ExpressionCase{"shift_count_masked", {0x31, 0x08, 0x21, 0x24}, expression_end, 2},
        ExpressionCase{"const1s_sign_extended", {0x09, 0xFF}, expression_end, -1},
        ExpressionCase{"const1u", {0x08, 0xFF}, expression_end, 255},
        ExpressionCase{"const2s_sign_extended", {0x0b, 0xFF, 0xFC}, expression_end, -4},
        ExpressionCase{"const2u", {0x0a, 0xFF, 0xFC}, expression_end, 0xFFFC},
        ExpressionCase{"const4u", {0x0c, 0x12, 0x34, 0x56, 0x78}, expression_end, 0x12345678},
        ExpressionCase{"const8u_low_word", {0x0e, 1, 2, 3, 4, 0x12, 0x34, 0x56, 0x78}, expression_end, 0x12345678},
        ExpressionCase{"constu", {0x10, 0x80, 0x01}, expression_end, 128},
        ExpressionCase{"consts", {0x11, 0x7F}, expression_end, -1},
        ExpressionCase{"dup_plus", {0x33, 0x12, 0x22}, expression_end, 6},
        ExpressionCase{"drop", {0x33, 0x34, 0x13}, expression_end, 3},
        ExpressionCase{"over", {0x33, 0x34, 0x14}, expression_end, 3},
        ExpressionCase{"pick", {0x31, 0x32, 0x33, 0x15, 0x02}, expression_end, 1},
        ExpressionCase{"swap", {0x33, 0x34, 0x16, 0x1c}, expression_end, 1},
        // 1 2 3 rot: 3 becomes third, 2 the top.
        ExpressionCase{"rot", {0x31, 0x32, 0x33, 0x17}, expression_end, 2},
        ExpressionCase{"rot_then_drop", {0x31, 0x32, 0x33, 0x17, 0x13}, expression_end, 1},
        ExpressionCase{"abs", {0x11, 0x7B, 0x19}, expression_end, 5},
        ExpressionCase{"neg", {0x35, 0x1f}, expression_end, -5},
        ExpressionCase{"not", {0x30, 0x20}, expression_end, -1},
        ExpressionCase{"and_or_xor", {0x3c, 0x3a, 0x1a, 0x31, 0x21, 0x33, 0x27}, expression_end, 10},
        ExpressionCase{"mul", {0x36, 0x37, 0x1e}, expression_end, 42},
        ExpressionCase{"plus_uconst", {0x35, 0x23, 0x80, 0x01}, expression_end, 133},
        ExpressionCase{"skip_forward", {0x2f, 0x00, 0x01, 0x31, 0x32}, expression_end, 2},
        ExpressionCase{"bra_taken", {0x31, 0x28, 0x00, 0x01, 0x35, 0x36}, expression_end, 6},
        ExpressionCase{"bra_not_taken", {0x30, 0x28, 0x00, 0x01, 0x35, 0x36}, expression_end, 6},
        ExpressionCase{"bra_not_taken_keeps_next", {0x30, 0x28, 0x00, 0x01, 0x35}, expression_end, 5},
        ExpressionCase{"skip_to_the_end", {0x35, 0x2f, 0x00, 0x00}, expression_end, 5},
        // A countdown with a backward branch: 3, 2, 1, 0.
        ExpressionCase{"backward_branch_loop", {0x33, 0x31, 0x1c, 0x12, 0x28, 0xFF, 0xFA}, expression_end, 0},
        ExpressionCase{"nop", {0x96, 0x35}, expression_end, 5},
        ExpressionCase{"reg5", {0x55}, ExpressionEnd::in_register, 0, 5},
        ExpressionCase{"regx", {0x90, 0x21}, ExpressionEnd::in_register, 0, 33},
        ExpressionCase{"breg_held", {0x71, 0x04}, ExpressionEnd::held_as_bytes, 0},
        ExpressionCase{"deref_held", {0x35, 0x06}, ExpressionEnd::held_as_bytes, 5},
        ExpressionCase{"fbreg", {0x91, 0x7C}, ExpressionEnd::frame_base_relative, 0},
        ExpressionCase{"xderef_size_top", {0x35, 0x95, 0x02}, ExpressionEnd::extended_dereference, 5},
        ExpressionCase{"piece_unknown", {0x35, 0x93, 0x02}, unknown_end, 5},
        ExpressionCase{"user_operation_unknown", {0xE0}, unknown_end, 0},
        // Expressions that cannot go on end as an unknown operation would.
        ExpressionCase{"underflow_minus", {0x31, 0x1c}, unknown_end, 1},
        ExpressionCase{"underflow_drop", {0x13}, unknown_end, 0},
        ExpressionCase{"underflow_dup", {0x12}, unknown_end, 0},
        ExpressionCase{"underflow_rot", {0x31, 0x32, 0x17}, unknown_end, 2},
        ExpressionCase{"underflow_pick", {0x31, 0x15, 0x01}, unknown_end, 1},
        ExpressionCase{"underflow_bra", {0x28, 0x00, 0x00}, unknown_end, 0},
        ExpressionCase{"underflow_abs", {0x19}, unknown_end, 0},
        ExpressionCase{"underflow_plus_uconst", {0x23, 0x01}, unknown_end, 0},
        ExpressionCase{"skip_past_the_end", {0x35, 0x2f, 0x00, 0x01}, unknown_end, 5},
        ExpressionCase{"skip_before_the_start", {0x35, 0x2f, 0xFF, 0xF0}, unknown_end, 5},
        ExpressionCase{"endless_loop_capped", {0x2f, 0xFF, 0xFD}, unknown_end, 0},
        ExpressionCase{"pushing_loop_capped", {0x31, 0x2f, 0xFF, 0xFC}, unknown_end, 1},
        ExpressionCase{"cut_operand", {0x0c, 0x12}, unknown_end, 0x1200'0000},
        ExpressionCase{"cut_branch_operand", {0x31, 0x2f, 0x01}, unknown_end, 1}),
    [](const ::testing::TestParamInfo<ExpressionCase>& param_info) { return std::string(param_info.param.name); });

// Sizes 4 and 1 read that many bytes.
TEST(EvaluatorAddressSize, DwOpAddrTakesTheUnitsAddressSize) {
  const auto stack = make_expression_stack();
  const std::vector<std::uint8_t> expression{0x03, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(evaluate_expression(expression, 4, *stack).top, 0x12345678);
  EXPECT_EQ(evaluate_expression(std::vector<std::uint8_t>{0x03, 0x12}, 1, *stack).top, 0x12);
  // Another size reads four bytes.
  EXPECT_EQ(evaluate_expression(expression, 8, *stack).top, 0x12345678);
}

// The first evaluation leaves three values on the shared stack. The drop in the second can only
// underflow if the stack was emptied in between.
TEST(EvaluatorStack, IsClearedBeforeEachEvaluation) {
  const auto stack = make_expression_stack();
  evaluate_expression(std::vector<std::uint8_t>{0x31, 0x32, 0x33}, 2, *stack);
  const ExpressionResult result = evaluate_expression(std::vector<std::uint8_t>{0x13}, 2, *stack);
  EXPECT_EQ(result.end, ExpressionEnd::unknown);
  EXPECT_EQ(stack->count(), 0);
}

}  // namespace
}  // namespace vx::loaders
