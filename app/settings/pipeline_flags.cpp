/*
 * Defines the one pipelineFlags object that the including code shares.
 */
#include "app/settings/pipeline_flags.h"

PipelineFlags pipelineFlags;
