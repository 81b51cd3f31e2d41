const express = require('express');
const { formatPrice } = require('./lib/format');
const products = require('./lib/products');

const app = express();

app.get('/api/products', (req, res) => {
  res.json(products.all().map(p => ({ ...p, label: formatPrice(p.price) })));
});

app.get('/api/products/:id', (req, res) => {
  const product = products.find(req.params.id);
  if (!product) return res.status(404).end();
  res.json(product);
});

function start(port) {
  app.listen(port, () => console.log(`listening on ${port}`));
}

start(process.env.PORT || 3000);
