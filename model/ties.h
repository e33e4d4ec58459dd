// Fixed ties between parameters: 26 parameters are set as multiples of others.
#pragma once

void parameter_ratio();
