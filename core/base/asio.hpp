// The one place that names Boost.Asio for the rest of the code.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

namespace asio = boost::asio;
