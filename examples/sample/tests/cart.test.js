const { formatPrice } = require('../lib/format');

describe('format', () => {
  it('formats cents', () => {
    if (formatPrice(150) !== '$1.50') throw new Error('wrong');
  });
});
