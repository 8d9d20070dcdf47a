/*
 * Defines the zero-initialised globals through which search, evaluation and attack maps share
 * results.
 */
#include "eval/evalstate.h"

SearchProgress progress;
EvaluationState evaluation;
